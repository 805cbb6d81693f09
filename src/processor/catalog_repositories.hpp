#pragma once
// What the order side reads and writes of the catalog: products and variants by id, the stock
// pair in one round trip and the sale's stock change. The catalog slices read their own rows
// through repository::Scoped.
#include "processor/list_result.hpp"
#include "repository/inventory_repository.hpp"
#include "repository/product_repository.hpp"
#include "repository/tenant_tables.hpp"

namespace pos::processor {

using ProductRepository = repository::ProductRepository;
using ProductVariantReader = repository::ProductVariantReader;
using InventoryRepository = repository::InventoryRepository;
using StockChangeOrigin = repository::StockChangeOrigin;

}  // namespace pos::processor
