/*
 * Settles a command's enabled and checked state: for the commands in kViewCommands the active
 * window's CommandSource answers, and fixed defaults stand in otherwise.
 */
#include "shell/CommandState.h"

#include <algorithm>

#include "resources/CommandIds.h"
#include "views/CommandSource.h"

const std::array<int, 7> kViewCommands{ID_FILE_NEW,   ID_FILE_OPEN,      ID_FILE_SAVE_AS, ID_PREVIOUS_ITERATION,
                                       ID_START_STOP, ID_NEXT_ITERATION, ID_APP_ABOUT};

bool IsViewCommand(int commandId) {
    return std::find(kViewCommands.begin(), kViewCommands.end(), commandId) != kViewCommands.end();
}

CommandState DefaultCommandState(int commandId) {
    switch (commandId) {
    case ID_FILE_NEW:
    case ID_FILE_SAVE_AS:
    case ID_PREVIOUS_ITERATION:
    case ID_NEXT_ITERATION:
    case ID_START_STOP: return {false, false};
    default: return {true, false};
    }
}

CommandState ResolveCommandState(const CommandSource* source, int commandId) {
    // The null test comes first, so source is used only when there is one; a command outside the
    // list never reaches it.
    if (!source || !IsViewCommand(commandId)) return DefaultCommandState(commandId);
    return {source->IsEnabled(commandId), source->IsChecked(commandId)};
}
