// Orders: the filtered list, and one order with its lines, payments, history and receipt.
import { useState } from 'preact/hooks';
import { api, roles } from '../api.js';
// The list's date_to is midnight at the start of its day: the last day chosen is asked for as the next.
import { Confirm, Field, Message, Pager, money, nextDay, useAction, useLoad, value, when } from '../ui.jsx';

const STATUSES = ['', 'pending', 'preparing', 'ready', 'completed', 'cancelled'];
const PAYMENT = ['', 'pending', 'partial-refunded', 'completed'];

export function Orders() {
    const [f, setF] = useState({ search: '', status: '', payment_status: '', date_from: '', date_to: '' });
    const [applied, setApplied] = useState(f);
    const [page, setPage] = useState(1);
    const r = useLoad(
        () => api('GET', '/orders', { query: { ...applied, date_to: applied.date_to && nextDay(applied.date_to), page, limit: 20 } }),
        [JSON.stringify(applied), page],
    );
    const set = (k) => (e) => setF({ ...f, [k]: e.currentTarget.value });
    const apply = (e) => {
        e.preventDefault();
        setPage(1);
        setApplied(f);
    };
    const orders = r.data?.orders || [];
    return (
        <section aria-labelledby="orders-title">
            <h1 id="orders-title">Orders</h1>
            <form class="row filters" onSubmit={apply}>
                <Field label="Order number">
                    <input type="search" value={f.search} onInput={set('search')} data-testid="orders-search" />
                </Field>
                <Field label="Status">
                    <select value={f.status} onChange={set('status')}>
                        {STATUSES.map((s) => <option value={s}>{s || 'any'}</option>)}
                    </select>
                </Field>
                <Field label="Payment">
                    <select value={f.payment_status} onChange={set('payment_status')}>
                        {PAYMENT.map((s) => <option value={s}>{s || 'any'}</option>)}
                    </select>
                </Field>
                <Field label="From">
                    <input type="date" value={f.date_from} onInput={set('date_from')} />
                </Field>
                <Field label="To">
                    <input type="date" value={f.date_to} onInput={set('date_to')} />
                </Field>
                <button type="submit">Filter</button>
            </form>
            <Message error={r.error} />
            <div class="scroll">
                <table data-testid="orders-table">
                    <thead>
                        <tr><th scope="col">Number</th><th scope="col">Time</th><th scope="col">Status</th><th scope="col" class="num">Total</th></tr>
                    </thead>
                    <tbody>
                        {orders.map((o) => (
                            <tr key={o.id}>
                                <td><a href={`#/orders/${o.id}`}>{o.order_number}</a></td>
                                <td>{when(o.created_at)}</td>
                                <td>{o.status}</td>
                                <td class="num">{money(o.total_amount)}</td>
                            </tr>
                        ))}
                    </tbody>
                </table>
            </div>
            {r.data && !orders.length && <p class="muted">No order matches.</p>}
            {r.data && <p class="muted">{r.data.total_count} orders</p>}
            <Pager page={page} totalPages={r.data?.total_pages} onPage={setPage} />
        </section>
    );
}

// The payments as the order's history records them (the API has no list of an order's payments).
function paymentsOf(events) {
    const refunded = new Set((events || []).filter((e) => e.event_type === 'payment.refunded').map((e) => e.payload?.payment_id));
    return (events || [])
        .filter((e) => e.event_type === 'payment.created')
        .map((e) => ({ ...e.payload, at: e.created_at, refunded: refunded.has(e.payload?.payment_id) }));
}

export function Receipt({ orderId, version }) {
    const r = useLoad(() => api('GET', `/orders/${orderId}/receipt`, { query: { format: 'text' }, text: true }), [orderId, version]);
    return (
        <section class="card receipt-box" aria-labelledby="receipt-title">
            <div class="row between">
                <h2 id="receipt-title">Receipt</h2>
                <button type="button" class="secondary" onClick={() => window.print()} disabled={!r.data} data-testid="receipt-print">
                    Print
                </button>
            </div>
            <Message error={r.error} />
            {r.data && <pre class="receipt" tabIndex="0" aria-label="Receipt text" data-testid="receipt-preview">{r.data}</pre>}
        </section>
    );
}

export function OrderDetail({ id, user }) {
    const [version, setVersion] = useState(0);
    const order = useLoad(() => api('GET', `/orders/${id}`), [id, version]);
    const events = useLoad(() => api('GET', `/orders/${id}/events`), [id, version]);
    const [ask, setAsk] = useState(null);
    const [reason, setReason] = useState('');
    const [amount, setAmount] = useState('');
    const act = useAction();
    const o = order.data;
    const pays = paymentsOf(events.data);
    const manages = roles.manages(user);
    const done = () => {
        setAsk(null);
        setVersion(version + 1);
    };
    const voidIt = () =>
        act.run(async () => {
            await api('POST', '/orders/void', { body: { order_id: id, reason, type: 'ALL' } });
            done();
        }, 'The order is voided.');
    const refund = () =>
        act.run(async () => {
            await api('POST', `/orders/${id}/refund`, { body: { reason, refund_amount: Number(amount) } });
            done();
        }, 'The order is refunded.');
    return (
        <section aria-labelledby="order-title">
            <p><a href="#/orders">← Orders</a></p>
            <Message error={order.error} />
            {o && (
                <>
                    <h1 id="order-title">Order {o.order_number}</h1>
                    <p class="muted">
                        {when(o.created_at)} · {o.order_type} · status {o.status}
                    </p>
                    <div class="panels">
                        <section class="card" aria-labelledby="lines-title">
                            <h2 id="lines-title">Lines</h2>
                            <table>
                                <thead>
                                    <tr><th scope="col">Item</th><th scope="col" class="num">Qty</th><th scope="col" class="num">Price</th><th scope="col" class="num">Total</th></tr>
                                </thead>
                                <tbody>
                                    {(o.order_items || []).map((l) => (
                                        <tr key={l.id} class={l.status === 'cancelled' ? 'voided' : ''}>
                                            <td>
                                                {l.product_name}
                                                {l.product_variant_name ? ` (${l.product_variant_name})` : ''}
                                                {l.status === 'cancelled' && <span class="tag">voided</span>}
                                            </td>
                                            <td class="num">{l.quantity}</td>
                                            <td class="num">{money(l.unit_price)}</td>
                                            <td class="num">{money(l.total_price)}</td>
                                        </tr>
                                    ))}
                                </tbody>
                                <tfoot>
                                    <tr><th scope="row" colspan="3">Subtotal</th><td class="num">{money(o.subtotal)}</td></tr>
                                    <tr><th scope="row" colspan="3">Tax</th><td class="num">{money(o.tax_amount)}</td></tr>
                                    <tr><th scope="row" colspan="3">Discount</th><td class="num">{money(o.discount_amount)}</td></tr>
                                    <tr><th scope="row" colspan="3">Total</th><td class="num" data-testid="order-total">{money(o.total_amount)}</td></tr>
                                </tfoot>
                            </table>
                            <h2>Payments</h2>
                            {!pays.length && <p class="muted">No payment yet.</p>}
                            <table>
                                <tbody>
                                    {pays.map((p) => (
                                        <tr key={p.payment_id}>
                                            <td>{p.payment_method_name}{p.refunded && <span class="tag">refunded</span>}</td>
                                            <td>{when(p.at)}</td>
                                            <td class="num">{money(p.amount)}</td>
                                        </tr>
                                    ))}
                                </tbody>
                            </table>
                            {manages && (
                                <div class="row">
                                    <button type="button" class="danger" disabled={o.status === 'cancelled' || o.status === 'completed'} onClick={() => setAsk('void')}>
                                        Void order
                                    </button>
                                    <button type="button" class="danger" disabled={o.status !== 'completed'} onClick={() => setAsk('refund')}>
                                        Refund order
                                    </button>
                                </div>
                            )}
                            <Message error={act.error} ok={act.ok} />
                        </section>
                        <section class="card" aria-labelledby="history-title">
                            <h2 id="history-title">History</h2>
                            <Message error={events.error} />
                            <ol class="history">
                                {(events.data || []).map((e) => (
                                    <li key={e.id}>
                                        <strong>{e.event_type}</strong> <span class="muted">{when(e.created_at)}</span>
                                    </li>
                                ))}
                            </ol>
                        </section>
                        <Receipt orderId={id} version={version} />
                    </div>
                </>
            )}
            {ask && (
                <Confirm
                    title={ask === 'void' ? `Void order ${o.order_number}?` : `Refund order ${o.order_number}?`}
                    confirmLabel={ask === 'void' ? 'Void' : 'Refund'}
                    onClose={() => setAsk(null)}
                    onConfirm={ask === 'void' ? voidIt : refund}
                >
                    <p>{ask === 'void' ? 'The order is cancelled; its stock is not returned.' : 'The amount is paid back to the customer; stock is not returned.'}</p>
                    {ask === 'refund' && (
                        <Field label="Amount">
                            <input type="number" step="0.01" min="0.01" required value={amount} onInput={value(setAmount)} />
                        </Field>
                    )}
                    <Field label="Reason">
                        <input required value={reason} onInput={value(setReason)} />
                    </Field>
                    <Message error={act.error} />
                </Confirm>
            )}
        </section>
    );
}
