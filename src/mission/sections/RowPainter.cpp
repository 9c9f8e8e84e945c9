#include "mission/sections/RowPainter.h"

RowPainter::~RowPainter() = default;
