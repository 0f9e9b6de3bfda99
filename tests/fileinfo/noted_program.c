/* Linked with --package-metadata so that its ELF file carries a package note. */
int main(void)
{
    return 0;
}
