#pragma once

#include <QString>
#include <QStringList>

namespace Tavlo::Test {

// The report of a reminder self-test in which every check passes; key is the
// synthetic meeting's reminder key.
inline QStringList allPassReport(const QString &key)
{
    return {QStringLiteral("PASS lead fired"),
            QStringLiteral("PASS panel showing"),
            QStringLiteral("PASS snoozed panel cleared"),
            QStringLiteral("after snooze: snoozes=1[%1] dismissed=0[]").arg(key),
            QStringLiteral("PASS no early re-fire"),
            QStringLiteral("PASS snooze re-fired"),
            QStringLiteral("PASS snooze consumed"),
            QStringLiteral("PASS dismissed panel cleared"),
            QStringLiteral("after dismiss: snoozes=0[] dismissed=1[%1]").arg(key),
            QStringLiteral("PASS dismiss sticks (no re-fire)"),
            QStringLiteral("PASS un-dismissed snooze re-fires"),
            QStringLiteral("REMINDER_SELFTEST: ALL PASS")};
}

} // namespace Tavlo::Test
