#pragma once
// A receipt: an order and its outlet's printer profile laid out once as monospaced lines, then
// written as plain text, a printable HTML page or ESC/POS commands. Pure functions of their input.
#include <string>
#include <string_view>
#include <vector>

#include "contract/outlet_setting_contract.hpp"
#include "entities/order.hpp"

namespace pos::receipt {

struct Receipt {
    entities::Order order;  // with its lines (named) and payments (each with its method)
    contract::OutletPrinterSettings printer;
    std::string currency;
    std::string time;  // "YYYY-MM-DD HH:MM" in the outlet's zone
};

enum class Align { Left, Centre };

// One printed line, at most the paper's width. A centred line holds its text only; the writers
// place it.
struct Line {
    std::string text;
    Align align = Align::Left;
    bool bold = false;
};

struct Document {
    int width = 48;
    std::vector<Line> lines;
};

// Columns of the paper: 32 for "58mm", 48 for "80mm" and anything else.
int PaperWidth(std::string_view paper_size);

Document Layout(const Receipt& r);

// text/plain: each line padded as printed (centred lines too), without trailing spaces.
std::string Text(const Document& d);
// text/html: the same lines in a page sized to the paper, with no script; its style is the only
// thing the page's policy (HtmlPolicy) lets it use.
std::string Html(const Document& d, std::string_view title);
std::string HtmlPolicy(const Document& d);
// ESC/POS: initialise, code page PC858, the lines (centred ones centred by the printer, bold
// ones bold), feed and a full cut. A character PC858 lacks is printed as '?'.
std::string EscPos(const Document& d);

}  // namespace pos::receipt
