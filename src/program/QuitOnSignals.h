#pragma once

namespace qelo::program {

// Makes SIGTERM, SIGINT and SIGHUP end the event loop the ordinary way, so that quitting work runs.
void quitOnTerminationSignals();

} // namespace qelo::program
