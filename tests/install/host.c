/* A tiny host linked against an installed kform library. */
#include <kform.h>
#include <stdio.h>

int main(void) {
    int16_t major = 0, minor = 0;
    VRvnt(&major, &minor);
    const double b = 58.25 / 57.29577951, l = 7.70 / 57.29577951;
    int32_t inside = 0;
    finomr(&b, &l, &inside);
    printf("%d.%d %d\n", major, minor, inside);
    return (major >= 1 && inside == 1) ? 0 : 1;
}
