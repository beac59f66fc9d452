/*
 * Takes options out of the argument list in place, so every call shrinks it; takeValue and
 * takeValues build on takeOption, while takeFlag removes each bare NAME.
 */
#include "core/CliArguments.h"

namespace dedizo::cli {

bool takeOption(QStringList& args, const QString& name, QString* value, bool* present)
{
    const qsizetype at = args.indexOf(name);
    if (present)
        *present = at >= 0;
    if (at < 0)
        return true;
    // With args {"--out"} and NAME "--out", at is 0 and at+1 equals the size, so "--out" is
    // removed, *value is left as it was, and false is returned.
    if (at + 1 >= args.size()) {
        args.remove(at);
        return false;
    }
    *value = args.at(at + 1);
    args.remove(at, 2);
    return true;
}

QString takeValue(QStringList& args, const QString& name, bool* missing)
{
    QString value;
    if (!takeOption(args, name, &value))
        *missing = true;
    return value;
}

QStringList takeValues(QStringList& args, const QString& name, bool* missing)
{
    QStringList values;
    bool present = true;
    // Repeats until takeOption reports NAME absent; a NAME left without its value is removed and
    // ends the loop.
    while (present) {
        QString value;
        if (!takeOption(args, name, &value, &present)) {
            *missing = true;
            break;
        }
        if (present)
            values << value;
    }
    return values;
}

bool takeFlag(QStringList& args, const QString& name)
{
    return args.removeAll(name) > 0;
}

} // namespace dedizo::cli
