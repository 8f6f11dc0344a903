/*
 * Holds the run's single context, built on the first call.
 */
#include "terrastitch/merge_context.h"

merge_context& merge_context::instance()
{
	static merge_context context;
	return context;
}
