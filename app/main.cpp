#include "app/Application.h"
#include "unattended/UnattendedMain.h"

int main(int argc, char** argv)
{
    // The modes without a display go before any window library is started.
    if (const std::optional<int> code = vz::runWithoutWindow(argc, argv)) {
        return *code;
    }
    return vz::runVazaZezaduz(argc, argv);
}
