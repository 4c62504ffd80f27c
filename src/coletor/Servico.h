#pragma once
// The tq-coletor program:
//   tq-coletor FILE           runs the collector as a service
//   tq-coletor --check FILE   only checks the configuration
//   tq-coletor --once FILE    polls every relay once and prints a table
//   tq-coletor --hash-password [NAME]  a users_file line of [http] (password on stdin)
// A configuration that does not fit: one "FILE:LINE:COLUMN: message" line per
// fault on stderr and exit status 2 (also for a wrong command line).
//
// As a service (systemd Type=notify): READY=1 once the configuration is read
// and every line opened (or tried once), WATCHDOG=1 while every line's loop shows life,
// STATUS="N relays, M on line". SIGTERM and SIGINT end it in order (exit 0),
// SIGHUP reopens the log files.
// With an [http] table it serves /metrics (Servidor_Http.h) from before READY=1
// until the stop; an address it cannot listen on ends it (exit 1).

namespace tq::coletor {

int Principal_Coletor(int argc, char** argv);

}  // namespace tq::coletor
