#include "ZemvoManager.h"

ZemvoManager::~ZemvoManager() = default;
