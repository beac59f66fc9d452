#pragma once

#include "core/CliCommand.h"

namespace dedizo {

// dedizo-cli readers roster [--data-dir DIR] --key ReaderCode|CardID|IDCard
//     --map "A=ReaderCode,B=ReaderName,…" [--skip-first-row] [--classes C1,C2]
//     (--preview|--apply) FILE [SHEET]
// Lays a school's roster over the readers (RosterImport): prints "新增：N",
// "更新：N", "不在名册：N", "错误：N" and a line for every new, changed,
// missing and refused pupil; --apply writes the new and changed ones in one
// transaction. Exit status 0 when it ran (refused rows included), 1 when the
// file or database could not be used, 2 for wrong arguments.
int rosterCliCommand(const QStringList& arguments, cli::CliStreams& io);

} // namespace dedizo
