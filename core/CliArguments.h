#pragma once

#include <QStringList>

// Options of the dedizo-cli subcommands, taken out of the arguments one by
// one, so that what is left over can be refused as unexpected.
namespace dedizo::cli {

// Takes the first "NAME VALUE" out of args into *value, which stays as it is
// when NAME is absent (a default). False when NAME ends the arguments without
// its value (NAME is taken). `present`, when given, tells whether NAME was there.
bool takeOption(QStringList& args, const QString& name, QString* value, bool* present = nullptr);

// The same as a value: empty when NAME is absent; sets *missing (never clears
// it) when NAME ends the arguments without its value.
QString takeValue(QStringList& args, const QString& name, bool* missing);

// Takes every "NAME VALUE" out of args, in their order; *missing as above.
QStringList takeValues(QStringList& args, const QString& name, bool* missing);

// Takes every NAME out of args; true when there was one.
bool takeFlag(QStringList& args, const QString& name);

} // namespace dedizo::cli
