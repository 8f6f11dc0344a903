#pragma once

#include <iterator>
#include <vector>

// The child's records behind the parent's, moved; the child's list is left empty.
template <class T> void append_records(std::vector<T>& parent, std::vector<T>& child)
{
	parent.insert(parent.end(), std::make_move_iterator(child.begin()), std::make_move_iterator(child.end()));
	child.clear();
}
