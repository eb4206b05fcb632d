// description.h - the description text of the national build, which the
// build hands out through Infvnt and by which a face recognises it.
#pragma once

#define NORGE_DESCRIPTION "Nasjonal triangulering NGO1948 - EUREF89, fastlands-Norge"
