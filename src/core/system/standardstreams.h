#pragma once

// A launcher started with its standard input, output or error closed (by a
// desktop's launcher, a service, "2>&-") would hand those numbers to the
// first files and connections it opens: the report written into the
// display's connection, a warning into a pipe. Before anything else each
// one that is closed is opened on the null device. On Windows a missing
// standard handle is a number nobody else takes, and nothing is done.
namespace StandardStreams {

void ensureOpen();

} // namespace StandardStreams
