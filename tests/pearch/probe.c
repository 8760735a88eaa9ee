/* The smallest Windows program: the tests build it with both MinGW compilers. */
int main(void)
{
    return 0;
}
