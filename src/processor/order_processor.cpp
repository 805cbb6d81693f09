#include "processor/order_processor.hpp"

#include <cstdlib>

namespace pos::processor {

using entities::Order;
using entities::OrderItem;

Result<Order> OrderProcessorImpl::LoadOrder(const Ctx& ctx, const Uuid& order_id, bool lock) {
    auto order = lock ? orders_.GetByIDForUpdate(order_id) : orders_.GetByID(order_id);
    if (!order) return Fail(Error::Wrap("order not found", order.error()));
    if (order->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("order not found", errors::RecordNotFound()));
    return order;
}

Result<Order> OrderProcessorImpl::LoadOrderWithRelations(const Ctx& ctx, const Uuid& order_id) {
    auto order = orders_.GetWithRelations(order_id);
    if (!order) return Fail(Error::Wrap("order not found", order.error()));
    if (order->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("order not found", errors::RecordNotFound()));
    return order;
}

Result<OrderItem> OrderProcessorImpl::LoadLineOf(const Ctx& ctx, const Order& order, const Uuid& item_id) {
    auto line = items_.GetByID(item_id);
    if (!line) return Fail(Error::Wrap("order item not found", line.error()));
    if (line->order_id == order.id) return line;
    // A line of another organization's order is missing, not someone else's.
    auto owner = orders_.GetByID(line->order_id);
    if (!owner || owner->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("order item not found", errors::RecordNotFound()));
    return Fail("order item does not belong to this order");
}

Result<entities::Outlet> OrderProcessorImpl::LoadOutlet(const Ctx& ctx, const Uuid& outlet_id) {
    return CheckOutlet(ctx, outlets_.GetByID(outlet_id));
}

Result<entities::Outlet> OrderProcessorImpl::CheckOutlet(const Ctx& ctx, Result<entities::Outlet> outlet) {
    if (!outlet) return Fail(Error::Wrap("outlet not found", outlet.error()));
    if (outlet->organization_id != ctx.caller.OrganizationID)
        return Fail(Error::Wrap("outlet not found", errors::RecordNotFound()));
    return outlet;
}

Result<OrderProcessorImpl::PricedLines> OrderProcessorImpl::PriceLines(
    const Ctx& ctx, const std::vector<contract::CreateOrderItemRequest>& lines,
    std::optional<Result<entities::Product>> first_product) {
    const Uuid& org = ctx.caller.OrganizationID;
    PricedLines out;
    out.items.reserve(lines.size());
    int number = 0;
    for (const auto& line : lines) {
        ++number;
        auto product = first_product ? std::move(*first_product) : products_.GetByID(line.product_id);
        first_product.reset();
        if (!product) return Fail(Error::Wrap("product not found", product.error()));
        if (product->organization_id != org)
            return Fail(Error::Wrap("product not found", errors::RecordNotFound()));
        money::Cents unit_price = money::ToCents(product->price);
        money::Cents unit_cost = money::ToCents(product->cost);
        std::optional<std::string> variant_name;
        if (line.product_variant_id) {
            auto variant = variants_.GetByID(*line.product_variant_id);
            if (!variant) return Fail(Error::Wrap("product variant not found", variant.error()));
            if (variant->product_id != product->id) {
                // Another organization's variant is missing, not someone else's.
                auto owner = products_.GetByID(variant->product_id);
                if (!owner || owner->organization_id != org)
                    return Fail(Error::Wrap("product variant not found", errors::RecordNotFound()));
                return Fail("product variant does not belong to the specified product");
            }
            unit_price = money::Add(unit_price, money::ToCents(variant->price_modifier));
            if (money::Cents variant_cost = money::ToCents(variant->cost); variant_cost > 0)
                unit_cost = variant_cost;
            variant_name = variant->name;
        }
        // A negative line would lower the total past the discount rules.
        if (unit_price < 0) return Fail(fmt::format("unit price cannot be negative for item {}", number));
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

// The largest amount a decimal(10,2) column holds, in cents.
constexpr money::Cents kMaxAmount = 9'999'999'999;

// Lines and totals that their columns could not hold are refused here, before anything is
// written (or an order number drawn), rather than by the database.
Status AmountsFit(const std::vector<OrderItem>& lines, const Order& order) {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (std::abs(money::ToCents(lines[i].total_price)) > kMaxAmount ||
            std::abs(money::ToCents(lines[i].total_cost)) > kMaxAmount)
            return Fail(fmt::format(
                "quantity of item {} is too large: its line total would exceed 99999999.99", i + 1));
    }
    for (double amount : {order.subtotal, order.total_cost, order.tax_amount, order.total_amount})
        if (std::abs(money::ToCents(amount)) > kMaxAmount)
            return Fail("order total would exceed 99999999.99");
    return {};
}

}  // namespace

void OrderProcessorImpl::SetTotals(Order& order, money::Cents subtotal, money::Cents cost, double tax_rate) {
    // subtotal is whole cents, so rounding the tax alone rounds subtotal + tax exactly as well.
    const money::Cents tax = money::ApplyRate(subtotal, money::RateUnits(tax_rate));
    order.subtotal = money::ToAmount(subtotal);
    order.total_cost = money::ToAmount(cost);
    order.tax_amount = money::ToAmount(tax);
    order.total_amount =
        money::ToAmount(money::Add(money::Add(subtotal, tax), -money::ToCents(order.discount_amount)));
}

void OrderProcessorImpl::MergeMetadata(Order& order, const Json& extra) {
    if (!order.metadata.is_object()) order.metadata = Json::object();
    for (const auto& [key, value] : extra.items()) order.metadata[key] = value;
}

Result<Order> OrderProcessorImpl::CreateOrder(const Ctx& ctx, const contract::CreateOrderRequest& req) {
    // The number is drawn last, once everything that can be checked has been (outlet, lines,
    // amounts; the body's values were checked against their columns when bound), so a refused
    // request spends none. Outside a transaction the draw is a statement of its own and the
    // counter row is locked only for that moment; a failure of the insert after it still leaves
    // a gap. Inside a caller's transaction (a keyed request's) the row stays locked until that
    // ends, and a failed insert rolls the draw back with it.
    const bool in_transaction = db_.InTransaction();
    // The outlet and the first line's product are read in one round trip; the outlet is still
    // checked first.
    std::optional<Result<entities::Product>> first_product;
    auto outlet = CheckOutlet(ctx, [&]() -> Result<entities::Outlet> {
        if (req.order_items.empty()) return outlets_.GetByID(req.outlet_id);
        auto [product, outlet] =
            inventory_.GetProductAndOutlet(req.order_items.front().product_id, req.outlet_id);
        first_product = std::move(product);
        return std::move(outlet);
    }());
    if (!outlet) return std::unexpected(outlet.error());
    auto priced = PriceLines(ctx, req.order_items, std::move(first_product));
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
            if (auto ok = orders_.Create(order); !ok)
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

Result<contract::AddToOrderResponse> OrderProcessorImpl::AddToOrder(const Ctx& ctx, const Uuid& order_id,
                                                                    const contract::AddToOrderRequest& req) {
    contract::AddToOrderResponse out;
    // The order row stays locked from the read of its totals to the insert of the new lines, so
    // concurrent additions each count on the other's.
    auto done = db_.Transaction([&]() -> Status {
        auto order = LoadOrder(ctx, order_id, true);
        if (!order) return std::unexpected(order.error());
        if (order->is_void) return Fail("cannot modify voided order");
        if (order->payment_status == entities::payment_status::kCompleted)
            return Fail("cannot modify fully paid order");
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
    auto updated = orders_.GetWithRelations(order_id);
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
