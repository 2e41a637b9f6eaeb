// Compiled by the layer tests with one layer's view of the headers: LAYER_HEADER is a header
// of that layer or of one below it (which must compile), or of one above (which must not).
#include LAYER_HEADER
