// Compiled by the layer probes with one layer's include view: PROBE_HEADER is a header of that
// layer or of one it uses (which must compile), or of one it must not see (which must not).
#include PROBE_HEADER
