// ColouringKit: colours gadgets of the GadgetToolkit. ColourGadget paints a container's whole
// background in the back colour. ColourButton makes a push button's face a picture of its size
// filled with the back colour showing the button's current text in the front colour, centred; front
// -1 stands for the system's button-text colour; a later text change does not show on the face, a
// later call replaces it. The kit keeps one record per coloured gadget, in the order of first
// colouring. Main thread only.
#pragma once

#include "toolkit/gadget_toolkit.h"
#include "toolkit/types.h"

#include <vector>

namespace platform {

enum class ColouringOperation { Gadget, Button };

struct ColouringRecord {
    ColouringOperation operation = ColouringOperation::Gadget;
    GadgetId gadget = 0;
    ColourValue front = 0;
    ColourValue back = 0;
};

class ColouringKit {
public:
    explicit ColouringKit(GadgetToolkit& gadgets);

    void ColourGadget(GadgetId gadget, ColourValue front, ColourValue back);
    void ColourButton(GadgetId gadget, ColourValue front, ColourValue back);

    const std::vector<ColouringRecord>& Records() const { return records_; }

private:
    void Remember(ColouringRecord record);

    GadgetToolkit& gadgets_;
    std::vector<ColouringRecord> records_;
};

}  // namespace platform
