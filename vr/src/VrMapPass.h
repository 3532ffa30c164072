#pragma once
// Two-pass drawing of the dense models: the model's meshes write each view pixel's picture
// coordinate into a mapping texture once per view change; every frame then looks it up
// and converts colour over one quad. See VrMapPass.cpp.
#include <functional>

#include "vr/PanomiraHandle.h"

// Draws the frame through the mapping texture. `drawModel` issues the model's draws (with
// the uniform locations it is given); it runs only when the view changed. False when this
// frame cannot use the mapping (the caller draws directly then).
bool VrMapPass_Draw(PanomiraHandle* h, bool geometryChanged, float textureScale,
                    const std::function<void(unsigned mvp, unsigned offset)>& drawModel);
void VrMapPass_Delete(PanomiraHandle* h);
