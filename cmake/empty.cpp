// Nothing: the precompiled header of the layers is built from this unit.
