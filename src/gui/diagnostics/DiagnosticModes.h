#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The headless launch modes. Each one starts its work on the running event
// loop, prints its report lines on standard output and ends the process with
// its exit status through QCoreApplication::exit().
namespace Tavlo::Diagnostics {

void runReminderSelfTest();
void runCredentialEmbedding(const QString &path);
void runFeatureProbe();
void runPageSnapshot(const QUrl &url, const std::optional<QString> &outPath);

} // namespace Tavlo::Diagnostics
