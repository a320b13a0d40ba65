/* The same dialogue in plain C stdio, as a yardstick: scanf and printf, a single-precision total,
 * no checks. */
#include <stdio.h>

int main(void)
{
    int myArr[5];
    int length = 5;
    int max = 0;
    float sum = 0;
    float avg;

    for (int i = 0; i < length; i++) {
        printf("Give number for element [%d]: ", i);
        scanf("%d", &myArr[i]);
        sum += myArr[i];
        if (i == 0 || myArr[i] > max)
            max = myArr[i];
    }
    avg = sum / length;
    printf("\nMax number: %d\n", max);
    printf("Average number: %.2f\n\n", avg);
    return 0;
}
