#pragma once

#include <QString>
#include <QStringList>

namespace varnholt {

// Starts `program` (an absolute path) with `arguments` as a process of its own that outlives this one:
// its standard input, output and error lead nowhere, it inherits no open handles or descriptors, and it
// is never waited for. On Windows it is a detached process without a console in a new process group;
// elsewhere it leads a new session. Returns whether the process was started.
bool start_detached_process(const QString& program, const QStringList& arguments);

// One argument quoted for a Windows command line so that the C runtime's parser of the new process
// gives it back unchanged: backslashes are literal except before a double quote. Used on Windows only;
// available everywhere so that it can be checked anywhere.
QString quote_windows_argument(const QString& argument);

// Id of the running process.
qint64 current_process_id();

} // namespace varnholt
