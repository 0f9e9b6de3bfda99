/*
 * Hands the command line to runHeadless() and returns its exit code to the system.
 */
#include "unattended/UnattendedMain.h"

int main(int argc, char** argv)
{
    return vz::runHeadless(argc, argv);
}
