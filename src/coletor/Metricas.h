#pragma once
// The collector's state as Prometheus text (exposition format 0.0.4), for the
// /metrics page of Servidor_Http. Every family starts with tq_; the labels are
// site, line, relay, model, sensor (and group for the TQ9's two fan groups).
//
// A value that was not read is absent: a relay's temperature appears only
// while its register holds a reading and the relay does not report the sensor
// failed or disabled; a status bit only while its register holds a reading;
// the last read time only once a read succeeded. Never a stale or made-up
// number.
//
// The page is made from each relay's snapshot (its lock held for a copy) and
// from atomic counters: it never waits for a poll loop's exchange. The list
// of families is in README.md (the collector's section).

#include <string>

namespace tq::coletor {

class Coletor;
class Ponte_Mqtt;

// `ponte` nullptr: no [mqtt] table, no tq_mqtt_ families.
std::string Texto_Metricas(Coletor& coletor, const Ponte_Mqtt* ponte);

}  // namespace tq::coletor
