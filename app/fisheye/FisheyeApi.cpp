/*
 * Keeps one constant table of C entry points for each library, and a plain pointer to the table in
 * use, which the accessors return by reference. A caller that asks for the table at every call
 * sees a replacement at once; a kept reference stays with the old table.
 */
#include "FisheyeApi.h"

namespace {

const FisheyeApi kFisheye = {Fisheye_Initial,        Fisheye_SetOption,     Fisheye_Draw,
                             Fisheye_SetPanTiltZoom, Fisheye_GetPanTiltZoom, Fisheye_GetTiltRange,
                             Fisheye_Release};

// Filled by position in the order of the struct's fields: Destroy and Prepare share a signature,
// so swapping them would still compile.
const PanomiraApi kPanomira = {Panomira_Create,      Panomira_Destroy,     Panomira_Prepare,
                               Panomira_SetType,     Panomira_SetScreenScale, Panomira_Init,
                               Panomira_SetMount,    Panomira_SetShape,    Panomira_SetFecParams,
                               Panomira_PushYUVFrame, Panomira_Drawself,   Panomira_TouchBegan,
                               Panomira_TouchMoved,  Panomira_TouchEnded,  Panomira_TouchFling,
                               Panomira_Pinch,       Panomira_AutoAdjust,  Panomira_DisplayRect};

const FisheyeApi* g_fisheye = &kFisheye;
const PanomiraApi* g_panomira = &kPanomira;

} // namespace

const FisheyeApi& Fisheye() { return *g_fisheye; }
const PanomiraApi& Panomira() { return *g_panomira; }
void SetFisheyeApiForTests(const FisheyeApi* api) { g_fisheye = api ? api : &kFisheye; }
void SetPanomiraApiForTests(const PanomiraApi* api) { g_panomira = api ? api : &kPanomira; }
