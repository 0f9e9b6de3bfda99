#pragma once

#include <QByteArray>

namespace vz::elf {

// The contents of an ELF `.note.package` section (owner "FDO") that gives
// a program file the version `version`; objcopy --update-section puts it in
// place of the build's own.
QByteArray packageNote(const QByteArray& version);

} // namespace vz::elf
