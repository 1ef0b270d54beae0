#pragma once

#include <optional>
#include <string>

#include "params/JetReader.h"

class TDialogs;
class TParamMessages;

// What to open when the open command, the start-up or the command line names a database.
// A Jet (Access) file cannot be opened as it is: the user is told so and asked whether to
// convert it into a new database beside it (JetConvertedPath); on "Igen" the conversion runs
// through the reader and the new file is the answer. Nothing when the user declines or the
// conversion fails (the failure has been shown), so that nothing else is opened or created
// in its place. Any other path comes back as it is. The Jet file is only read.
std::optional<std::string> DatabaseToOpen(const std::string& path, TDialogs& dialogs, TParamMessages& messages,
                                          TJetReader& reader);
