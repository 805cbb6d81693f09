// A comparison peer for the benchmarks: the three read routes of pos-server written the way a Go
// team usually would (gin, pgx's pool, logrus JSON lines), answering with the same bodies.
package main

import (
	"context"
	"crypto/hmac"
	"crypto/sha256"
	"crypto/sha512"
	"encoding/base64"
	"encoding/json"
	"errors"
	"flag"
	"fmt"
	"hash"
	"math"
	"net/http"
	"os"
	"strconv"
	"strings"
	"time"

	"github.com/gin-gonic/gin"
	"github.com/gofrs/uuid"
	"github.com/jackc/pgx/v4"
	"github.com/jackc/pgx/v4/pgxpool"
	"github.com/sirupsen/logrus"
)

type User struct {
	ID             string                 `json:"id"`
	OrganizationID string                 `json:"organization_id"`
	OutletID       *string                `json:"outlet_id"`
	Name           string                 `json:"name"`
	Email          string                 `json:"email"`
	Role           string                 `json:"role"`
	Permissions    map[string]interface{} `json:"permissions"`
	IsActive       bool                   `json:"is_active"`
	CreatedAt      time.Time              `json:"created_at"`
	UpdatedAt      time.Time              `json:"updated_at"`
}

type Variant struct {
	ID            string                 `json:"id"`
	ProductID     string                 `json:"product_id"`
	Name          string                 `json:"name"`
	PriceModifier float64                `json:"price_modifier"`
	Cost          float64                `json:"cost"`
	Metadata      map[string]interface{} `json:"metadata"`
	CreatedAt     time.Time              `json:"created_at"`
	UpdatedAt     time.Time              `json:"updated_at"`
}

type Product struct {
	ID             string                 `json:"id"`
	OrganizationID string                 `json:"organization_id"`
	CategoryID     string                 `json:"category_id"`
	SKU            *string                `json:"sku"`
	Name           string                 `json:"name"`
	Description    *string                `json:"description"`
	Price          float64                `json:"price"`
	Cost           float64                `json:"cost"`
	BusinessType   string                 `json:"business_type"`
	Metadata       map[string]interface{} `json:"metadata"`
	IsActive       bool                   `json:"is_active"`
	CreatedAt      time.Time              `json:"created_at"`
	UpdatedAt      time.Time              `json:"updated_at"`
	Variants       []Variant              `json:"variants,omitempty"`
}

type ListProductsResponse struct {
	Products   []Product `json:"products"`
	TotalCount int64     `json:"total_count"`
	Page       int       `json:"page"`
	Limit      int       `json:"limit"`
	TotalPages int       `json:"total_pages"`
}

type ResponseError struct {
	Code   string `json:"code"`
	Entity string `json:"entity"`
	Cause  string `json:"cause"`
}

type Response struct {
	Success bool            `json:"success"`
	Data    interface{}     `json:"data"`
	Errors  []ResponseError `json:"errors"`
}

const userColumns = "id, organization_id, outlet_id, name, email, role, permissions, is_active, created_at, updated_at"

type server struct {
	db     *pgxpool.Pool
	secret []byte
	log    *logrus.Logger
	// Off: only the request line, as many Go services log; on: also the guard's and the
	// handler's lines, as pos-server writes them at info.
	handlerLogs bool
}

func (s *server) infof(c *gin.Context, format string, args ...interface{}) {
	if s.handlerLogs {
		s.log.WithFields(logFields(c, "")).Infof(format, args...)
	}
}

func scanUser(row pgx.Row) (User, error) {
	var u User
	err := row.Scan(&u.ID, &u.OrganizationID, &u.OutletID, &u.Name, &u.Email, &u.Role, &u.Permissions,
		&u.IsActive, &u.CreatedAt, &u.UpdatedAt)
	u.CreatedAt, u.UpdatedAt = u.CreatedAt.UTC(), u.UpdatedAt.UTC()
	if u.Permissions == nil {
		u.Permissions = map[string]interface{}{}
	}
	return u, err
}

func (s *server) userByID(ctx context.Context, id string) (User, error) {
	return scanUser(s.db.QueryRow(ctx, "SELECT "+userColumns+" FROM users WHERE id = $1 LIMIT 1", id))
}

// The request fields every log line of a request carries, and the method on the request
// and health lines.
func logFields(c *gin.Context, method string) logrus.Fields {
	f := logrus.Fields{}
	if method != "" {
		f["Method"] = method
	}
	for _, k := range []string{"CorrelationID", "OrganizationIDKey", "OutletID", "AppVersion", "AppID",
		"AppType", "UserID", "platform", "deviceOS", "userLocale"} {
		f[k] = c.GetString(k)
	}
	return f
}

func (s *server) middleware(c *gin.Context) {
	c.Header("Content-Type", "application/json")
	id := c.GetHeader("debug-id")
	if id == "" {
		id = uuid.Must(uuid.NewV4()).String()
	}
	c.Set("CorrelationID", id)
	c.Header("debug-id", id)
	c.Set("AppID", c.GetHeader("x-appid"))
	c.Set("AppVersion", c.GetHeader("x-appversion"))
	c.Set("AppType", c.GetHeader("X-AppType"))
	c.Set("OrganizationIDKey", c.GetHeader("x_organization_id"))
	c.Set("OutletID", c.GetHeader("x_owner_id"))
	c.Set("deviceOS", c.GetHeader("X-DeviceOS"))
	c.Set("platform", c.GetHeader("X-Platform"))
	locale := c.GetHeader("x-user-locale")
	if locale == "" {
		locale = c.GetHeader("accept-language")
	}
	if locale == "" {
		locale = c.GetHeader("locale")
	}
	c.Set("userLocale", locale)
	if c.Request.URL.Path == "/health" {
		c.Next()
		return
	}
	start := time.Now()
	c.Next()
	status := c.Writer.Status()
	line := map[string]string{
		"RequestMethod":        c.Request.Method,
		"RequestPath":          c.Request.URL.Path,
		"RequestURLQueryParam": c.Request.URL.RawQuery,
		"ResponseStatusCode":   strconv.Itoa(status),
		"ResponseStatusText":   http.StatusText(status),
		"ResponseTimeTaken":    fmt.Sprintf("%f", time.Since(start).Seconds()),
	}
	s.log.WithFields(logFields(c, "HTTPStatLogger")).Infof("CompletedHTTPRequest %v", line)
}

type claims struct {
	UserID string   `json:"user_id"`
	Exp    *float64 `json:"exp"`
	Nbf    *float64 `json:"nbf"`
}

func (s *server) verify(token string) (claims, error) {
	var cl claims
	parts := strings.Split(token, ".")
	if len(parts) != 3 {
		return cl, errors.New("malformed token")
	}
	head, err := base64.RawURLEncoding.DecodeString(parts[0])
	if err != nil {
		return cl, err
	}
	var h struct {
		Alg string `json:"alg"`
	}
	if err := json.Unmarshal(head, &h); err != nil {
		return cl, err
	}
	var mac func() hash.Hash
	switch h.Alg {
	case "HS256":
		mac = sha256.New
	case "HS384":
		mac = sha512.New384
	case "HS512":
		mac = sha512.New
	default:
		return cl, fmt.Errorf("unexpected signing method: %v", h.Alg)
	}
	sig, err := base64.RawURLEncoding.DecodeString(parts[2])
	if err != nil {
		return cl, err
	}
	m := hmac.New(mac, s.secret)
	m.Write([]byte(parts[0] + "." + parts[1]))
	if !hmac.Equal(sig, m.Sum(nil)) {
		return cl, errors.New("signature is invalid")
	}
	body, err := base64.RawURLEncoding.DecodeString(parts[1])
	if err != nil {
		return cl, err
	}
	if err := json.Unmarshal(body, &cl); err != nil {
		return cl, err
	}
	now := float64(time.Now().Unix())
	if cl.Exp != nil && now > *cl.Exp || cl.Nbf != nil && now < math.Floor(*cl.Nbf) {
		return cl, errors.New("token is expired or not valid yet")
	}
	return cl, nil
}

func unauthorized(c *gin.Context, message string) {
	c.AbortWithStatusJSON(http.StatusUnauthorized, gin.H{"error": "unauthorized", "message": message})
}

func (s *server) requireAuth(c *gin.Context) {
	parts := strings.Split(c.GetHeader("Authorization"), " ")
	if len(parts) != 2 || parts[0] != "Bearer" || parts[1] == "" {
		unauthorized(c, "Authorization header is required")
		return
	}
	cl, err := s.verify(parts[1])
	if err != nil {
		unauthorized(c, "Invalid token")
		return
	}
	id, err := uuid.FromString(cl.UserID)
	if err != nil {
		unauthorized(c, "Invalid token")
		return
	}
	u, err := s.userByID(c.Request.Context(), id.String())
	if err != nil || !u.IsActive {
		unauthorized(c, "Invalid token")
		return
	}
	c.Set("UserID", u.ID)
	c.Set("OrganizationIDKey", u.OrganizationID)
	c.Set("userRole", u.Role)
	s.infof(c, "AuthMiddleware::RequireAuth -> User authenticated: %s", u.Email)
	c.Next()
}

func requireAdminOrManager(c *gin.Context) {
	if r := c.GetString("userRole"); r != "admin" && r != "manager" {
		c.AbortWithStatusJSON(http.StatusForbidden, gin.H{"error": "forbidden", "message": "Insufficient permissions"})
		return
	}
	c.Next()
}

func (s *server) health(c *gin.Context) {
	s.log.WithFields(logFields(c, "healthCheck")).Info("Health Check success")
	c.JSON(http.StatusOK, gin.H{"status": "Healthy!!"})
}

func (s *server) getUser(c *gin.Context) {
	log := s.log.WithFields(logFields(c, ""))
	id, err := uuid.FromString(c.Param("id"))
	if err != nil {
		c.JSON(http.StatusBadRequest, gin.H{"error": "invalid user id"})
		return
	}
	u, err := s.userByID(c.Request.Context(), id.String())
	if err == nil && u.OrganizationID != c.GetString("OrganizationIDKey") {
		err = pgx.ErrNoRows
	}
	if err != nil {
		log.WithField("Error", err.Error()).Error("UserHandler::GetUser -> Failed to get user from service")
		c.JSON(http.StatusInternalServerError, gin.H{"error": "user not found: record not found"})
		return
	}
	s.infof(c, "UserHandler::GetUser -> Successfully retrieved user = %+v", u)
	c.JSON(http.StatusOK, u)
}

func (s *server) listProducts(c *gin.Context) {
	log := s.log.WithFields(logFields(c, ""))
	ctx := c.Request.Context()
	page, limit := 1, 10
	if v, err := strconv.Atoi(c.Query("page")); err == nil {
		page = v
	}
	if v, err := strconv.Atoi(c.Query("limit")); err == nil {
		limit = v
	}
	if page < 1 || limit < 1 || limit > 100 {
		c.JSON(http.StatusBadRequest, Response{Data: nil, Errors: []ResponseError{{Code: "305", Cause: "invalid page or limit"}}})
		return
	}
	org := c.GetString("OrganizationIDKey")
	fail := func(err error) {
		log.WithField("Error", err.Error()).Error("ProductHandler::ListProducts -> Failed to list products from service")
		c.JSON(http.StatusInternalServerError, Response{Errors: []ResponseError{{Code: "900", Cause: "failed to list products: " + err.Error()}}})
	}
	var total int64
	if err := s.db.QueryRow(ctx, "SELECT count(*) FROM products WHERE organization_id = $1", org).Scan(&total); err != nil {
		fail(err)
		return
	}
	rows, err := s.db.Query(ctx, `SELECT id, organization_id, category_id, sku, name, description, price, cost,
		business_type, metadata, is_active, created_at, updated_at
		FROM products WHERE organization_id = $1 LIMIT $2 OFFSET $3`, org, limit, (page-1)*limit)
	if err != nil {
		fail(err)
		return
	}
	products := []Product{}
	index := map[string]int{}
	ids := []string{}
	for rows.Next() {
		var p Product
		if err := rows.Scan(&p.ID, &p.OrganizationID, &p.CategoryID, &p.SKU, &p.Name, &p.Description, &p.Price,
			&p.Cost, &p.BusinessType, &p.Metadata, &p.IsActive, &p.CreatedAt, &p.UpdatedAt); err != nil {
			rows.Close()
			fail(err)
			return
		}
		p.CreatedAt, p.UpdatedAt = p.CreatedAt.UTC(), p.UpdatedAt.UTC()
		index[p.ID] = len(products)
		ids = append(ids, p.ID)
		products = append(products, p)
	}
	if err := rows.Err(); err != nil {
		fail(err)
		return
	}
	if len(ids) > 0 {
		vrows, err := s.db.Query(ctx, `SELECT id, product_id, name, price_modifier, cost, metadata, created_at, updated_at
			FROM product_variants WHERE product_id = ANY($1::uuid[])`, ids)
		if err != nil {
			fail(err)
			return
		}
		for vrows.Next() {
			var v Variant
			if err := vrows.Scan(&v.ID, &v.ProductID, &v.Name, &v.PriceModifier, &v.Cost, &v.Metadata, &v.CreatedAt,
				&v.UpdatedAt); err != nil {
				vrows.Close()
				fail(err)
				return
			}
			v.CreatedAt, v.UpdatedAt = v.CreatedAt.UTC(), v.UpdatedAt.UTC()
			p := &products[index[v.ProductID]]
			p.Variants = append(p.Variants, v)
		}
		if err := vrows.Err(); err != nil {
			fail(err)
			return
		}
	}
	s.infof(c, "ProductHandler::ListProducts -> Successfully listed products")
	c.JSON(http.StatusOK, Response{Success: true, Data: ListProductsResponse{
		Products: products, TotalCount: total, Page: page, Limit: limit,
		TotalPages: int((total + int64(limit) - 1) / int64(limit)),
	}})
}

func main() {
	addr := flag.String("addr", "127.0.0.1:4100", "listen address")
	dsn := flag.String("dsn", "", "PostgreSQL connection string")
	secret := flag.String("secret", "", "HMAC key of the bearer tokens")
	maxConns := flag.Int("max-conns", 32, "pool size")
	lifetime := flag.Duration("max-conn-lifetime", time.Hour, "connection lifetime")
	handlerLogs := flag.Bool("handler-logs", true, "log the guard's and handlers' lines too, not only the request line")
	flag.Parse()

	log := logrus.New()
	log.SetOutput(os.Stdout)
	log.SetFormatter(&logrus.JSONFormatter{})
	log.SetLevel(logrus.InfoLevel)

	cfg, err := pgxpool.ParseConfig(*dsn)
	if err != nil {
		log.Fatal(err)
	}
	cfg.MaxConns = int32(*maxConns)
	cfg.MaxConnLifetime = *lifetime
	pool, err := pgxpool.ConnectConfig(context.Background(), cfg)
	if err != nil {
		log.Fatal(err)
	}
	s := &server{db: pool, secret: []byte(*secret), log: log, handlerLogs: *handlerLogs}

	gin.SetMode(gin.ReleaseMode)
	r := gin.New()
	r.Use(gin.Recovery(), s.middleware)
	r.GET("/health", s.health)
	v1 := r.Group("/api/v1", s.requireAuth)
	v1.GET("/users/:id", requireAdminOrManager, s.getUser)
	v1.GET("/products", requireAdminOrManager, s.listProducts)
	srv := &http.Server{Addr: *addr, Handler: r, ReadTimeout: 15 * time.Second, WriteTimeout: 15 * time.Second,
		IdleTimeout: 60 * time.Second}
	if err := srv.ListenAndServe(); err != nil {
		log.Fatal(err)
	}
}
