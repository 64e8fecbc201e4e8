// The operations give a file dialog's filter as alternating descriptions and patterns separated by bars
// ("File dati (*.mdb)|*.mdb|"). QFileDialog wants one "Description (pattern pattern)" entry per choice.
#pragma once

#include <QStringList>
#include <string>

namespace vorlixqt {

// Complete description/pattern pairs become one entry each; patterns separated by ';' become blank-separated
// patterns, and characters QFileDialog cannot take in a pattern are dropped. A description left without its
// pattern is ignored when the filter has complete pairs; when it has none, the description alone is offered,
// with its own "(pattern)" ending if it has one and every file otherwise. An empty filter gives no entries.
QStringList nameFiltersFromOperation(const std::string& filter);

}  // namespace vorlixqt
