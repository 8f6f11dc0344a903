/*
 * Keeps one table of section names and class ids and renders that table as configuration text, so
 * entities built from the table and the text agree on each section's class.
 */
#include "tools/sample_system_ltx.h"

const std::vector<sample_entity_section>& sample_entity_sections()
{
	// Built on the first call and kept until the program ends, so callers may hold on to the
	// returned reference.
	static const std::vector<sample_entity_section> sections = {
		{"graph_point", "AI_GRAPH"},
		{"breakable_object", "O_BRKBL"},
		{"climable_object", "O_CLMBL"},
		{"physic_object", "O_PHYSIC"},
		{"physic_destroyable_object", "P_DSTRBL"},
		{"hanging_lamp", "O_HLAMP"},
		{"search_light", "O_SEARCH"},
		{"mounted_weapon", "W_MOUNTD"},
		{"stationary_mgun", "W_STMGUN"},
		{"inventory_box", "O_INVBOX"},
		{"skeleton_object", "P_SKELET"},
		{"vehicle_car", "C_NIVA"},
		{"helicopter", "C_HLCPTR"},
		{"online_offline_group", "ON_OFF_G"},
		{"script_object", "SCRPTOBJ"},
	};
	return sections;
}

std::string make_sample_system_ltx()
{
	std::string text = "; class configuration of the sample game\r\n"
		"[object_base]\r\n"
		"cform = skeleton\r\n"
		"\r\n";
	for (const sample_entity_section& s : sample_entity_sections()) {
		const std::string section = s.section;
		// physic_object comes earlier in the table, so the parent is written before this section
		// refers to it.
		if (section == "physic_destroyable_object") {
			// Inherits its parent's keys and overrides the class.
			text += "[" + section + "]:physic_object\r\nclass = " + s.class_id + "\r\n\r\n";
		} else if (section == "helicopter") {
			text += "[Helicopter]:object_base\r\nCLASS = " + std::string(s.class_id) + " ; upper-case key\r\n\r\n";
		} else {
			text += "[" + section + "]:object_base\r\nclass = " + s.class_id + "\r\n\r\n";
		}
	}
	return text;
}
