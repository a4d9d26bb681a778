// Compiled against the timing layer's library only: the listing layer is its sibling, so its
// headers must not be found (LayerStack.ALayerSeesOnlyTheFoldersItLinks expects this to fail).
#include "racedb/record_store.h"
#include "listing/listing_host.h"

int layerExportProbe() { return 0; }
