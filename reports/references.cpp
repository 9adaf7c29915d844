/*
 * Defines the two shared lists of saved references, both initially empty.
 */
#include "reports/references.h"

std::vector<FrequencyReference> frequencyReferences;
std::vector<TransientReference> transientReferences;
