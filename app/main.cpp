#include "app/Application.h"
#include "platform/HeadlessProgram.h"

int main(int argc, char** argv)
{
    // Before any window library is started: the modes without a display are
    // a program of their own that maps none.
    if (vz::HeadlessProgram::isHeadlessCommand(argc, argv)) {
        return vz::HeadlessProgram::handOver(argv);
    }
    return vz::runVazaZezaduz(argc, argv);
}
