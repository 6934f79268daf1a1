#include "summarization/SummarizationService.h"

SummarizationService::SummarizationService(QObject* parent) : QObject(parent) {}
