#include "processor/order_processor.hpp"

#include <cstdlib>

#include "repository/order_tables.hpp"
#include "repository/product_repository.hpp"
#include "repository/scoped.hpp"

namespace pos::processor {

using entities::Order;
using entities::OrderItem;

namespace order_error {

Error Missing(std::string_view what, const Error& cause, std::string_view code) {
    Error e = Error::Wrap(what, cause);
    return errors::IsRecordNotFound(cause) ? e.As(ErrorKind::NotFound, code) : e;
}

Error CheckFailed(std::string message) {
    return Error::Wrap("validation error", errors::Invalid(std::move(message)));
}

}  // namespace order_error

using order_error::Missing;

Result<Order> OrderProcessor::LoadOrder(const Ctx& ctx, const Uuid& order_id, bool lock) {
    repository::Scoped<Order> orders(db_, ctx);
    return OrderFound(lock ? orders.GetForUpdate(order_id) : orders.Get(order_id));
}

Result<Order> OrderProcessor::OrderFound(Result<Order> order) {
    if (!order) return Fail(Missing("order not found", order.error(), "order_not_found"));
    return order;
}

Result<OrderItem> OrderProcessor::LoadLineOf(const Ctx& ctx, const Order& order, const Uuid& item_id) {
    auto line = items_.GetByID(item_id);
    if (!line) return Fail(Missing("order item not found", line.error(), "order_item_not_found"));
    if (line->order_id == order.id) return line;
    // A line of another organization's order is missing, not someone else's.
    if (!repository::Scoped<Order>(db_, ctx).Get(line->order_id))
        return Fail(Missing("order item not found", errors::RecordNotFound(), "order_item_not_found"));
    return Fail(errors::Invalid("order item does not belong to this order", "order_item_not_in_order"));
}

Result<entities::Outlet> OrderProcessor::LoadOutlet(const Ctx& ctx, const Uuid& outlet_id) {
    auto outlet = repository::Scoped<entities::Outlet>(db_, ctx).Get(outlet_id);
    if (!outlet) return Fail(Missing("outlet not found", outlet.error(), "outlet_not_found"));
    return outlet;
}

Result<OrderProcessor::PricedLines> OrderProcessor::PriceLines(
    const Ctx& ctx, const std::vector<contract::CreateOrderItemRequest>& lines,
    std::vector<Result<entities::Product>> read) {
    repository::Scoped<entities::Product> products(db_, ctx);
    PricedLines out;
    out.items.reserve(lines.size());
    int number = 0;
    for (const auto& line : lines) {
        auto product = static_cast<size_t>(number) < read.size()
                           ? std::move(read[static_cast<size_t>(number)])
                           : products.Get(line.product_id);
        ++number;
        if (!product) return Fail(Missing("product not found", product.error(), "product_not_found"));
        money::Cents unit_price = money::ToCents(product->price);
        money::Cents unit_cost = money::ToCents(product->cost);
        std::optional<std::string> variant_name;
        if (line.product_variant_id) {
            auto variant = variants_.GetByID(*line.product_variant_id);
            if (!variant)
                return Fail(Missing("product variant not found", variant.error(), "variant_not_found"));
            if (variant->product_id != product->id) {
                // Another organization's variant is missing, not someone else's.
                if (!products.Get(variant->product_id))
                    return Fail(
                        Missing("product variant not found", errors::RecordNotFound(), "variant_not_found"));
                return Fail(errors::Invalid("product variant does not belong to the specified product",
                                            "variant_not_of_product"));
            }
            unit_price = money::Add(unit_price, money::ToCents(variant->price_modifier));
            if (money::Cents variant_cost = money::ToCents(variant->cost); variant_cost > 0)
                unit_cost = variant_cost;
            variant_name = variant->name;
        }
        // A negative line would lower the total past the discount rules.
        if (unit_price < 0)
            return Fail(errors::Refused(fmt::format("unit price cannot be negative for item {}", number),
                                        "negative_unit_price"));
        const money::Cents total_price = money::Times(unit_price, line.quantity);
        const money::Cents total_cost = money::Times(unit_cost, line.quantity);
        OrderItem item;
        item.product_id = product->id;
        item.product_name = product->name;
        item.product_variant_id = line.product_variant_id;
        item.product_variant_name = std::move(variant_name);
        item.quantity = line.quantity;
        item.unit_price = money::ToAmount(unit_price);
        item.total_price = money::ToAmount(total_price);
        item.unit_cost = money::ToAmount(unit_cost);
        item.total_cost = money::ToAmount(total_cost);
        item.modifiers.items = line.modifiers;
        item.notes = line.notes;
        item.metadata = line.metadata.value_or(Json::object());
        out.items.push_back(std::move(item));
        out.subtotal = money::Add(out.subtotal, total_price);
        out.cost = money::Add(out.cost, total_cost);
    }
    return out;
}

namespace {

// The checks every new line passes, numbered from 1 in the messages.
std::optional<std::string> CheckLines(const std::vector<contract::CreateOrderItemRequest>& lines) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& line = lines[i];
        const size_t n = i + 1;
        if (line.product_id.IsNil()) return fmt::format("product ID is required for item {}", n);
        if (line.quantity <= 0) return fmt::format("quantity must be greater than zero for item {}", n);
        if (line.unit_price && *line.unit_price < 0)
            return fmt::format("unit price cannot be negative for item {}", n);
    }
    return std::nullopt;
}

std::optional<std::string> CheckCreate(const Ctx& ctx, const contract::CreateOrderRequest& req) {
    if (ctx.caller.OrganizationID.IsNil()) return "organization ID is required";
    if (req.outlet_id.IsNil()) return "outlet ID is required";
    if (ctx.caller.UserID.IsNil()) return "user ID is required";
    if (req.order_items.empty()) return "order must have at least one item";
    return CheckLines(req.order_items);
}

}  // namespace

Result<contract::OrderResponse> OrderProcessor::CreateOrder(const Ctx& ctx,
                                                            const contract::CreateOrderRequest& req) {
    if (auto bad = CheckCreate(ctx, req)) return Fail(order_error::CheckFailed(std::move(*bad)));
    return order_error::Worded("failed to create order", Create(ctx, req));
}

Result<contract::AddToOrderResponse> OrderProcessor::AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                                const contract::AddToOrderRequest& req) {
    if (order_id.IsNil()) return Fail(errors::Invalid("invalid order ID", "invalid_order_id"));
    if (req.order_items.empty()) return Fail(order_error::CheckFailed("must add at least one item"));
    if (auto bad = CheckLines(req.order_items)) return Fail(order_error::CheckFailed(std::move(*bad)));
    return order_error::Worded("failed to add items to order", Add(ctx, order_id, req));
}

namespace {

// The largest amount a decimal(10,2) column holds, in cents.
constexpr money::Cents kMaxAmount = 9'999'999'999;

// Lines and totals that their columns could not hold are refused here, before anything is
// written (or an order number drawn), rather than by the database.
Status AmountsFit(const std::vector<OrderItem>& lines, const Order& order) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (std::abs(money::ToCents(lines[i].total_price)) > kMaxAmount ||
            std::abs(money::ToCents(lines[i].total_cost)) > kMaxAmount)
            return Fail(errors::Refused(
                fmt::format("quantity of item {} is too large: its line total would exceed 99999999.99",
                            i + 1),
                "amount_too_large"));
    }
    for (double amount : {order.subtotal, order.total_cost, order.tax_amount, order.total_amount})
        if (std::abs(money::ToCents(amount)) > kMaxAmount)
            return Fail(errors::Refused("order total would exceed 99999999.99", "amount_too_large"));
    return {};
}

}  // namespace

void OrderProcessor::SetTotals(Order& order, money::Cents subtotal, money::Cents cost, double tax_rate) {
    // subtotal is whole cents, so rounding the tax alone rounds subtotal + tax exactly as well.
    const money::Cents tax = money::ApplyRate(subtotal, money::RateUnits(tax_rate));
    order.subtotal = money::ToAmount(subtotal);
    order.total_cost = money::ToAmount(cost);
    order.tax_amount = money::ToAmount(tax);
    order.total_amount =
        money::ToAmount(money::Add(money::Add(subtotal, tax), -money::ToCents(order.discount_amount)));
}

void OrderProcessor::MergeMetadata(Order& order, const Json& extra) {
    if (!order.metadata.is_object()) order.metadata = Json::object();
    for (const auto& [key, value] : extra.items()) order.metadata[key] = value;
}

Result<Order> OrderProcessor::Create(const Ctx& ctx, const contract::CreateOrderRequest& req) {
    // The number is drawn last, once everything that can be checked has been (outlet, lines,
    // amounts; the body's values were checked against their columns when bound), so a refused
    // request spends none. Outside a transaction the draw is a statement of its own and the
    // counter row is locked only for that moment; a failure of the insert after it still leaves
    // a gap. Inside a caller's transaction (a keyed request's) the row stays locked until that
    // ends, and a failed insert rolls the draw back with it.
    const bool in_transaction = db_.InTransaction();
    // The outlet and the lines' products (up to kReadAhead of them) are read in one round trip;
    // the outlet is still checked first, then each line in turn.
    constexpr size_t kReadAhead = 100;
    std::vector<Result<entities::Product>> products;
    auto outlet = [&]() -> Result<entities::Outlet> {
        const auto outlet_is = repository::Scoped<entities::Outlet>(db_, ctx).ByID(req.outlet_id);
        if (req.order_items.empty()) return db::First<entities::Outlet>(db_, outlet_is.Where());
        const repository::Scoped<entities::Product> catalog(db_, ctx);
        std::vector<db::Statement> reads;
        const size_t ahead = std::min(req.order_items.size(), kReadAhead);
        reads.reserve(ahead + 1);
        for (size_t i = 0; i < ahead; ++i)
            reads.push_back(catalog.GetStatement(req.order_items[i].product_id));
        reads.push_back(db::FirstStatement<entities::Outlet>(outlet_is.Where()));
        auto found = db_.ExecAll(reads);
        products.reserve(ahead);
        for (size_t i = 0; i < ahead; ++i) products.push_back(db::FirstFrom<entities::Product>(found[i]));
        return db::FirstFrom<entities::Outlet>(found[ahead]);
    }();
    if (!outlet) return Fail(Missing("outlet not found", outlet.error(), "outlet_not_found"));
    auto priced = PriceLines(ctx, req.order_items, std::move(products));
    if (!priced) return std::unexpected(priced.error());

    Order order;
    order.organization_id = ctx.caller.OrganizationID;
    order.outlet_id = req.outlet_id;
    order.user_id = ctx.caller.UserID;  // whatever the body names
    order.table_number = req.table_number;
    order.order_type = req.order_type;
    SetTotals(order, priced->subtotal, priced->cost, outlet->tax_rate);
    if (auto fits = AmountsFit(priced->items, order); !fits) return std::unexpected(fits.error());
    if (req.customer_name && !req.customer_name->empty())
        order.metadata = Json{{"customer_name", *req.customer_name}};
    auto number = orders_.GetNextOrderNumber(ctx.caller.OrganizationID, req.outlet_id);
    if (!number) return Fail(Error::Wrap("failed to generate order number", number.error()));
    order.order_number = std::move(*number);

    // Ids given here, so the history entry names the order and its lines.
    order.id = Uuid::NewV4();
    Json lines = Json::array();
    for (auto& item : priced->items) {
        item.id = Uuid::NewV4();
        lines.push_back(LineFigures(item));
    }
    auto created = Event(ctx, order, entities::order_event_type::kOrderCreated,
                         {{"order_number", order.order_number},
                          {"outlet_id", order.outlet_id.String()},
                          {"order_type", order.order_type},
                          {"table_number", order.table_number ? Json(*order.table_number) : Json(nullptr)},
                          {"totals", Totals(order)},
                          {"line_count", priced->items.size()},
                          {"lines", std::move(lines)}});

    // The order, all its lines and its history entry, or nothing: usually in one statement.
    // Should that fail, the same rows (same ids) are written again a statement at a time in a
    // transaction, so the failure is reported for the row that caused it; the failed statement
    // left nothing behind. Inside a caller's transaction a failed statement would abort it, so
    // there the statement goes with the COMMIT (its failure fails the commit), which also holds
    // the outlet's counter row, drawn just before, for one round trip only.
    const bool stored_at_once =
        in_transaction ? orders_
                             .CreateWithItemsAtCommit(
                                 order, priced->items, created,
                                 [](const Error& e) { return Error::Wrap("failed to create order", e); })
                             .has_value()
                       : orders_.CreateWithItems(order, priced->items, created).has_value();
    if (!stored_at_once) {
        auto stored = db_.Transaction([&]() -> Status {
            if (auto ok = repository::Scoped<Order>(db_, ctx).Insert(order); !ok)
                return Fail(Error::Wrap("failed to create order", ok.error()));
            for (auto& item : priced->items) item.order_id = order.id;
            if (auto ok = items_.CreateBatch(priced->items); !ok)
                return Fail(Error::Wrap("failed to create order item", ok.error()));
            return Record(created);
        });
        if (!stored) return std::unexpected(stored.error());
    }

    // Answered as written, which is what a read would give: the amounts are whole cents, the
    // names those the lines were priced from, and a stored line's modifiers are a list.
    for (auto& item : priced->items)
        if (!item.modifiers.items) item.modifiers.items.emplace();
    order.order_items = std::move(priced->items);
    return order;
}

Result<contract::AddToOrderResponse> OrderProcessor::Add(const Ctx& ctx, const Uuid& order_id,
                                                         const contract::AddToOrderRequest& req) {
    contract::AddToOrderResponse out;
    // The order row stays locked from the read of its totals to the insert of the new lines, so
    // concurrent additions each count on the other's.
    auto done = db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail(errors::Refused("cannot modify voided order", "order_voided"));
        if (order->payment_status == entities::payment_status::kCompleted)
            return Fail(errors::Refused("cannot modify fully paid order", "order_already_paid"));
        auto outlet = LoadOutlet(ctx, order->outlet_id);
        if (!outlet) return std::unexpected(outlet.error());
        auto priced = PriceLines(ctx, req.order_items);
        if (!priced) return std::unexpected(priced.error());

        // The whole order is taxed again at the outlet's current rate.
        SetTotals(*order, money::Add(money::ToCents(order->subtotal), priced->subtotal),
                  money::Add(money::ToCents(order->total_cost), priced->cost), outlet->tax_rate);
        if (auto fits = AmountsFit(priced->items, *order); !fits) return std::unexpected(fits.error());
        if (req.metadata) MergeMetadata(*order, *req.metadata);
        Json lines = Json::array();
        for (auto& item : priced->items) {
            item.id = Uuid::NewV4();  // named in the history entry
            lines.push_back(LineFigures(item));
        }
        auto added = Event(ctx, *order, entities::order_event_type::kItemsAdded,
                           {{"lines", std::move(lines)}, {"totals", Totals(*order)}});
        if (auto ok = orders_.UpdateRecording(*order, added); !ok)
            return Fail(Error::Wrap("failed to update order", ok.error()));
        for (auto& item : priced->items) item.order_id = order->id;
        if (auto ok = items_.CreateBatch(priced->items); !ok)
            return Fail(Error::Wrap("failed to create order item", ok.error()));
        out.order_id = order->id;
        out.order_number = order->order_number;
        out.added_items = std::move(priced->items);
        return {};
    });
    if (!done) return std::unexpected(done.error());
    auto updated = orders_.GetWithRelations(ctx, order_id);
    if (!updated) return Fail(Error::Wrap("failed to retrieve updated order", updated.error()));
    out.updated_order = std::move(*updated);
    // The new lines as they were built, not as read back with their products.
    for (auto& item : out.added_items) {
        item.product_name.clear();
        item.product_variant_name.reset();
    }
    return out;
}

}  // namespace pos::processor
