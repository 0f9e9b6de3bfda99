/*
 * Hands the process arguments to runVazaZezaduz and returns its result as the exit code.
 */
#include "app/Application.h"

int main(int argc, char** argv)
{
    return vz::runVazaZezaduz(argc, argv);
}
