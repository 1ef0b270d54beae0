#pragma once
// What a fleet operation's store says, as the command line prints it and the report files
// carry it. Every text here is UTF-8.

#include <optional>
#include <string>
#include <vector>

#include "files/GridExport.h"
#include "fleet/FleetTypes.h"

// "yes", "no" or "" (not asked).
const char* VerifiedText(TVerified verified);
// "host:port", empty before the device was seen.
std::string RemoteText(const TFleetDevice& device);

// The status table: a header line `address,remote,state,started,ended,changed,verified,message`,
// then one line per device in the order given (the store's: by address). A message of several
// lines has them joined by "; "; fields holding a comma or a quote are quoted, quotes doubled.
std::string FleetStatusCsv(const std::vector<TFleetDevice>& devices);
// The same as a JSON array of objects with those keys (changed a number).
std::string FleetStatusJson(const std::vector<TFleetDevice>& devices);
// The same for a person: aligned columns, then the count per state.
std::string FleetStatusText(const std::vector<TFleetDevice>& devices);

// One changed parameter in readable form: "10 Intervallum: 60 -> 900".
std::string ChangedText(const TChangedParam& change);

// The report: one row per device (address, remote, state, start, end, verified, message, and
// the parameters changed, one per line); texts code page 1250 as the export renderers take them.
TExportDocument FleetReportDocument(const std::vector<TFleetDevice>& devices, const std::string& title);
// The report as CSV: the document's fields and rows, UTF-8, quoted as the status is.
std::string FleetReportCsv(const TExportDocument& document);

enum class TFleetReportFormat { rfCsv, rfXlsx, rfHtml };
// The format a report is asked for by name ("csv", "xlsx", "html"), or by a file's extension.
std::optional<TFleetReportFormat> FleetReportFormatOf(const std::string& name);
// The report file's bytes, as the command line and the window write it. False with the
// reason (UTF-8) when the renderer failed.
bool FleetReportBytes(const std::vector<TFleetDevice>& devices, TFleetReportFormat format, std::string& bytes,
                      std::string& error);
