#pragma once
// Taking in a devices.json that could be read only after the registry had started without it.
#include "registry/devices_file.h"

namespace qf {

// `loaded` is the older history of `live`: a record only in one of them is kept as it is; under a key in
// both, the live record's sightings add to the loaded ones, its address and MAC win when it has them,
// and its label and mark win when it has either (the user set them since the start).
void mergeLoadedDevices(DeviceMap& live, DeviceMap loaded);

}  // namespace qf
