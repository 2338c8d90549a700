#include "ExportSource.h"

ExportSource::~ExportSource() = default;
