#include "shell/ToolbarButtons.h"

#include "resources/CommandIds.h"

// Button i shows picture i of the strips.
const std::array<ToolbarButton, 7> kToolbarButtons{{
    {ID_FILE_NEW, "New"},
    {ID_FILE_OPEN, "Open"},
    {ID_FILE_SAVE_AS, "Save As"},
    {ID_PREVIOUS_ITERATION, "Previous iteration"},
    {ID_START_STOP, "Start / Stop"},
    {ID_NEXT_ITERATION, "Next  iteration"},
    {ID_APP_ABOUT, "About Tessaran"},
}};
