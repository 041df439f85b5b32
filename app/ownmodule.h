#pragma once

// The program's own modules (the tone's sound, the SVG drawing), loaded when first needed so that
// what they link stays out of the start: each lies beside the program in the build tree, and in
// the program's library folder once installed.

#include <QFunctionPointer>

namespace lanvor {

// The entry point `entry` of the first module `name` found there that loads and has it, the
// module kept loaded for the rest of the run (the entry's code lives there); null when none does.
QFunctionPointer ownModuleEntry(const char *name, const char *entry);

} // namespace lanvor
