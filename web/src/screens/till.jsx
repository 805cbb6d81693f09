// The till: pick products, open the order, take one or several payments, show the receipt.
// Each order create and each payment carries an Idempotency-Key that stays the same while the
// request stays the same, so a double tap or a retry after a lost answer never acts twice.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, newKey } from '../api.js';
import { Field, Message, money, useAction, useLoad, value } from '../ui.jsx';
import { Receipt } from './orders.jsx';
import { useOutlets } from './stock.jsx';

const OUTLET = 'pos.outlet';
const cents = (n) => Math.round(Number(n) * 100);

// The same key for the same request body, a fresh one once the body changes.
function useKeyFor() {
    const last = useRef({ sig: null, key: null });
    return {
        take(body) {
            const sig = JSON.stringify(body);
            if (last.current.sig !== sig) last.current = { sig, key: newKey() };
            return last.current.key;
        },
        forget() {
            last.current = { sig: null, key: null };
        },
    };
}

function NotAllowed({ user }) {
    return (
        <section class="card" aria-labelledby="till-title" data-testid="till-not-allowed">
            <h1 id="till-title">Till</h1>
            <p class="msg error" role="alert">
                Your role ({user.role}) may not take orders or payments in this shop. An administrator can allow it
                with the server's <code>auth.till-roles</code> setting; until then, ask a manager to ring up the sale.
            </p>
        </section>
    );
}

export function Till({ user }) {
    const outlets = useOutlets();
    const [outlet, setOutletState] = useState(() => sessionStorage.getItem(OUTLET) || '');
    const setOutlet = (id) => {
        sessionStorage.setItem(OUTLET, id);
        setOutletState(id);
    };
    useEffect(() => {
        const ids = outlets.list.map((o) => o.id);
        if (ids.length && !ids.includes(outlet)) setOutlet(ids[0]);
    }, [outlets.list.length]);
    const [category, setCategory] = useState('');
    const [search, setSearch] = useState('');
    const [query, setQuery] = useState('');
    useEffect(() => {
        const t = setTimeout(() => setQuery(search.trim()), 250);
        return () => clearTimeout(t);
    }, [search]);
    const cats = useLoad(() => api('GET', '/categories', { query: { limit: 100 } }), []);
    const products = useLoad(() => api('GET', '/products', { query: { search: query, category_id: category, is_active: 'true', limit: 100 } }), [query, category]);
    const methods = useLoad(() => api('GET', '/payment-methods', { query: { is_active: 'true', limit: 100 } }), []);

    const [cart, setCart] = useState([]);
    const [orderType, setOrderType] = useState('takeout');
    const [customer, setCustomer] = useState(null);
    const [order, setOrder] = useState(null);
    const [paid, setPaid] = useState([]);
    const createKey = useKeyFor();
    const act = useAction();

    const refused = [outlets, cats, products, methods].some((r) => r.error?.status === 403) || act.error?.status === 403;
    if (refused) return <NotAllowed user={user} />;

    const add = (p, v) =>
        setCart((c) => {
            const key = p.id + (v ? ':' + v.id : '');
            const found = c.find((l) => l.key === key);
            if (found) return c.map((l) => (l === found ? { ...l, qty: l.qty + 1 } : l));
            return [...c, { key, product: p, variant: v, qty: 1 }];
        });
    const setQty = (line, qty) => setCart((c) => (qty <= 0 ? c.filter((l) => l !== line) : c.map((l) => (l === line ? { ...l, qty } : l))));
    const estimate = cart.reduce((s, l) => s + cents((l.product.price + (l.variant?.price_modifier || 0)) * l.qty), 0) / 100;

    const checkout = () =>
        act.run(async () => {
            const body = {
                outlet_id: outlet,
                order_type: orderType,
                order_items: cart.map((l) => ({ product_id: l.product.id, product_variant_id: l.variant?.id, quantity: l.qty })),
            };
            const created = await api('POST', '/orders', { body, key: createKey.take(body) });
            if (customer) await api('PUT', `/orders/${created.id}/customer`, { body: { customer_id: customer.id } });
            setOrder(created);
        });
    const newSale = () => {
        setCart([]);
        setOrder(null);
        setPaid([]);
        setCustomer(null);
        createKey.forget();
        act.setError(null);
    };

    const categories = cats.data?.categories || [];
    const list = products.data?.products || [];
    return (
        <section aria-labelledby="till-title" class="till">
            <div class="row between">
                <h1 id="till-title">Till</h1>
                <Field label="Outlet">
                    <select value={outlet} onChange={value(setOutlet)} disabled={!!order} data-testid="till-outlet">
                        {outlets.list.map((o) => <option value={o.id}>{o.name}</option>)}
                    </select>
                </Field>
            </div>
            <Message error={outlets.error || cats.error || products.error} />
            <div class="till-grid">
                <div class="pick">
                    <Field label="Find a product by name or SKU">
                        <input type="search" value={search} onInput={value(setSearch)} disabled={!!order} data-testid="till-product-search" />
                    </Field>
                    <div class="chips" role="group" aria-label="Categories">
                        <button type="button" class={category === '' ? 'chip on' : 'chip'} aria-pressed={category === ''} onClick={() => setCategory('')}>All</button>
                        {categories.map((c) => (
                            <button type="button" class={category === c.id ? 'chip on' : 'chip'} aria-pressed={category === c.id} onClick={() => setCategory(c.id)} data-testid={`till-category-${c.id}`}>
                                {c.name}
                            </button>
                        ))}
                    </div>
                    <div class="tiles">
                        {list.map((p) => (
                            <>
                                <button type="button" class="tile" disabled={!!order} onClick={() => add(p)} data-testid={`till-add-${p.id}`}>
                                    <span>{p.name}</span>
                                    <span class="price">{money(p.price)}</span>
                                </button>
                                {(p.variants || []).map((v) => (
                                    <button type="button" class="tile variant" disabled={!!order} onClick={() => add(p, v)} data-testid={`till-add-${p.id}-${v.id}`}>
                                        <span>{p.name} · {v.name}</span>
                                        <span class="price">{money(p.price + v.price_modifier)}</span>
                                    </button>
                                ))}
                            </>
                        ))}
                        {products.data && !list.length && <p class="muted">No product matches.</p>}
                    </div>
                </div>
                <div class="sale card">
                    <h2>Sale</h2>
                    {!cart.length && <p class="muted">Tap a product to add it.</p>}
                    <ul class="cart" data-testid="till-cart">
                        {cart.map((l) => (
                            <li key={l.key}>
                                <span class="name">{l.product.name}{l.variant ? ` · ${l.variant.name}` : ''}</span>
                                <span class="qty">
                                    <button type="button" class="secondary" disabled={!!order} aria-label={`One less ${l.product.name}`} onClick={() => setQty(l, l.qty - 1)}>−</button>
                                    <input type="number" min="0" step="1" aria-label={`Quantity of ${l.product.name}`} disabled={!!order} value={l.qty} onChange={(e) => setQty(l, Math.floor(Number(e.currentTarget.value) || 0))} data-testid={`till-qty-${l.product.id}`} />
                                    <button type="button" class="secondary" disabled={!!order} aria-label={`One more ${l.product.name}`} onClick={() => setQty(l, l.qty + 1)}>+</button>
                                </span>
                            </li>
                        ))}
                    </ul>
                    {!order && (
                        <>
                            <p class="total">Before tax <strong>{money(estimate)}</strong></p>
                            <Field label="Order type">
                                <select value={orderType} onChange={value(setOrderType)}>
                                    <option value="takeout">Takeout</option>
                                    <option value="dine_in">Dine in</option>
                                    <option value="delivery">Delivery</option>
                                </select>
                            </Field>
                            <CustomerPick customer={customer} onPick={setCustomer} />
                            <Message error={act.error} />
                            <button type="button" class="big" disabled={!cart.length || act.busy || !outlet} onClick={checkout} data-testid="till-pay">
                                {act.busy ? 'Opening the order…' : 'Pay'}
                            </button>
                        </>
                    )}
                    {order && <Payment order={order} methods={methods} paid={paid} onPaid={(p) => setPaid([...paid, p])} onDone={newSale} />}
                </div>
            </div>
        </section>
    );
}

function CustomerPick({ customer, onPick }) {
    const [search, setSearch] = useState('');
    const [query, setQuery] = useState('');
    useEffect(() => {
        const t = setTimeout(() => setQuery(search.trim()), 250);
        return () => clearTimeout(t);
    }, [search]);
    const found = useLoad(() => (query ? api('GET', '/customers', { query: { search: query, limit: 5 } }) : Promise.resolve(null)), [query]);
    if (customer)
        return (
            <p class="row between">
                <span>Customer: <strong>{customer.name}</strong></span>
                <button type="button" class="secondary" onClick={() => onPick(null)}>Remove</button>
            </p>
        );
    const list = found.data?.data || [];
    return (
        <div>
            <Field label="Customer (optional)">
                <input type="search" value={search} onInput={value(setSearch)} placeholder="Name, e-mail or phone" data-testid="till-customer-search" />
            </Field>
            <Message error={found.error} />
            <ul class="list">
                {list.map((c) => (
                    <li key={c.id}>
                        <span>{c.name}</span>
                        <button type="button" class="secondary" onClick={() => { onPick(c); setSearch(''); }}>Choose</button>
                    </li>
                ))}
            </ul>
        </div>
    );
}

function Payment({ order, methods, paid, onPaid, onDone }) {
    const total = cents(order.total_amount);
    const paidCents = paid.reduce((s, p) => s + cents(p.amount), 0);
    const remaining = (total - paidCents) / 100;
    const list = methods.data?.payment_methods || [];
    const [method, setMethod] = useState('');
    const [amount, setAmount] = useState(String(remaining.toFixed(2)));
    const payKey = useKeyFor();
    const act = useAction();
    useEffect(() => {
        if (!method && list.length) setMethod(list[0].id);
    }, [list.length]);
    useEffect(() => setAmount(remaining.toFixed(2)), [paid.length]);
    const names = useMemo(() => Object.fromEntries(list.map((m) => [m.id, m.name])), [list.length]);
    const pay = (e) => {
        e.preventDefault();
        act.run(async () => {
            const body = { order_id: order.id, payment_method_id: method, amount: Number(amount) };
            const p = await api('POST', '/payments', { body, key: payKey.take(body) });
            payKey.forget();
            onPaid(p);
        });
    };
    return (
        <div class="payment">
            <p>Order <strong data-testid="till-order-number">{order.order_number}</strong></p>
            <table>
                <tbody>
                    <tr><th scope="row">Subtotal</th><td class="num">{money(order.subtotal)}</td></tr>
                    <tr><th scope="row">Tax</th><td class="num">{money(order.tax_amount)}</td></tr>
                    <tr><th scope="row">Total</th><td class="num" data-testid="till-total">{money(order.total_amount)}</td></tr>
                    {paid.map((p, i) => (
                        <tr key={p.id}><th scope="row">Paid ({names[p.payment_method_id] || 'payment'} {i + 1})</th><td class="num">{money(p.amount)}</td></tr>
                    ))}
                    <tr class="remaining"><th scope="row">Remaining</th><td class="num" data-testid="till-remaining">{money(remaining)}</td></tr>
                </tbody>
            </table>
            {remaining > 0 ? (
                <form onSubmit={pay}>
                    <Message error={methods.error} />
                    {!list.length && methods.data && <p class="msg error" role="alert">This shop has no active payment method yet; a manager can add one.</p>}
                    <div class="chips" role="radiogroup" aria-label="Payment method">
                        {list.map((m) => (
                            <label class={method === m.id ? 'chip on' : 'chip'}>
                                <input type="radio" name="method" value={m.id} checked={method === m.id} onChange={() => setMethod(m.id)} data-testid={`till-method-${m.id}`} /> {m.name}
                            </label>
                        ))}
                    </div>
                    <Field label="Amount">
                        <input type="number" step="0.01" min="0.01" required value={amount} onInput={value(setAmount)} data-testid="till-amount" />
                    </Field>
                    <Message error={act.error} />
                    <button type="submit" class="big" disabled={act.busy || !method} data-testid="till-take-payment">
                        {act.busy ? 'Taking the payment…' : `Take ${money(Number(amount) || 0)}`}
                    </button>
                </form>
            ) : (
                <>
                    <p class="msg ok" role="status">Paid in full.</p>
                    <Receipt orderId={order.id} version={paid.length} />
                    <button type="button" class="big" onClick={onDone} data-testid="till-new-sale">New sale</button>
                </>
            )}
        </div>
    );
}
