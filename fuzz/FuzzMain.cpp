// One libFuzzer target: TABULON_FUZZ_ENTRY names its entry point (FuzzEntries.h).
#include "fuzz/FuzzEntries.h"

#include <QCoreApplication>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Qt's SQL drivers are plugins, which want an application object.
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tabulon::fuzz::TABULON_FUZZ_ENTRY(data, size);
    return 0;
}
