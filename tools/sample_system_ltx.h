#pragma once

#include <string>
#include <vector>

struct sample_entity_section {
	const char* section;
	const char* class_id;
};

// The sections of the sample class configuration with their class ids: one per world-object class
// (two for the physics object), "graph_point", "breakable_object" and "climable_object" among them.
const std::vector<sample_entity_section>& sample_entity_sections();

// A system.ltx text holding those sections. Some sections take their class through a parent
// section and some spell the key or section in other letter cases, as hand-written files do.
std::string make_sample_system_ltx();
